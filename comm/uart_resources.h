#pragma once
// Where each of the eight serial ports is: UART base address, IRQ line and
// interrupt vector, by port index (0 is the first serial port).

#include <array>
#include <cstdint>

struct PortResource {
  std::uint16_t base;
  std::uint8_t irq;
  std::uint8_t vector;
};

constexpr int kPortIndexes = 8;

// Read by PortOpen, changed by PortSetResources. UartDriverInit sets it to
// kInitialPortResources.
extern std::array<PortResource, kPortIndexes> portResourceTable;

inline constexpr std::array<PortResource, kPortIndexes> kInitialPortResources = {{
    {0x3F8, 4, 0x0C},
    {0x2F8, 3, 0x0B},
    {0x3E8, 4, 0x0C},
    {0x2E8, 3, 0x0B},
    {0x4220, 3, 0x0B},
    {0x4228, 3, 0x0B},
    {0x5220, 3, 0x0B},
    {0x5228, 3, 0x0B},
}};

// Ports 3 and 4 sit elsewhere on a PS/2. Opening index 2 or 3 always
// copies one of these into the table, whatever was set before.
inline constexpr std::array<PortResource, 2> kPs2ThirdAndFourth = {{{0x3220, 3, 0x0B}, {0x3228, 3, 0x0B}}};
inline constexpr std::array<PortResource, 2> kOtherThirdAndFourth = {{{0x3E8, 4, 0x0C}, {0x2E8, 3, 0x0B}}};
constexpr std::uint8_t kThirdPortIndex = 2;
constexpr std::uint8_t kFourthPortIndex = 3;

// True on a PS/2-class machine: by the ROM model byte and the BIOS
// configuration table (INT 15h AH C0h).
bool IsPs2Machine();
