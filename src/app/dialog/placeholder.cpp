// placeholder until the subsystem lands
namespace quillon {}
