// Keeps the test support library non-empty while no helper lives in support/.
namespace test_support_anchor { int anchor = 0; }
