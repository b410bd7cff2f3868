// The service calls each flight gauge's routines make, in order, with the
// host variable of every variable-record call: where a gauge deviates from
// the standard routine bodies, the deviation shows here.
#include <string>
#include <vector>

#include "tests/support/running_gauge.h"

namespace flight_test {
namespace {

using namespace gauge_test;

namespace S = layout::slot;

// One service call: its slot and, for initialize_var and lookup_var, the
// host variable of the record it names (0 otherwise).
struct Call {
  uint32_t slot;
  uint32_t var = 0;
  friend bool operator==(const Call&, const Call&) = default;
};

void PrintTo(const Call& c, std::ostream* os) { *os << "{" << c.slot << ", " << c.var << "}"; }

struct Routines {
  std::string_view file;
  std::vector<Call> install, initialize, update, kill;
};

std::vector<Call> calls_of(gh::GaugeInstance& gauge) {
  std::vector<Call> calls;
  for (const gh::ServiceCall& c : gauge.service_calls()) {
    Call call{c.slot};
    if (c.slot == S::initialize_var || c.slot == S::lookup_var)
      call.var = gauge.machine().read_u32(c.args.at(0) + layout::module_var::var_id);
    calls.push_back(call);
  }
  gauge.clear_service_calls();
  return calls;
}

class RoutineOrder : public ::testing::TestWithParam<Routines> {};

TEST_P(RoutineOrder, RoutinesMakeTheirServiceCallsInOrder) {
  const Routines& r = GetParam();
  gh::HostEnvironment env;
  auto gauge = gh::GaugeInstance::load(module_path(r.file), env);
  ASSERT_TRUE(gauge->install());
  EXPECT_EQ(calls_of(*gauge), r.install);
  ASSERT_TRUE(gauge->initialize());
  EXPECT_EQ(calls_of(*gauge), r.initialize);
  ASSERT_TRUE(gauge->update());
  EXPECT_EQ(calls_of(*gauge), r.update);
  ASSERT_TRUE(gauge->kill());
  EXPECT_EQ(calls_of(*gauge), r.kill);
}

const Routines kRoutines[] = {
    // The bug record is bound at initialize, not install; Mach is looked up
    // before the elements update; the elements are released before the mouse
    // list is withdrawn.
    {airspeed_file,
     {{S::element_list_install}, {S::mouse_list_install}, {S::mouse_list_register}},
     {{S::initialize_var, 116}, {S::element_list_initialize}},
     {{S::lookup_var, 64}, {S::element_list_update}},
     {{S::element_list_kill}, {S::mouse_list_unregister}}},
    // Four outside records bound at install; looked up after the elements.
    {hsi_file,
     {{S::element_list_install}, {S::initialize_var, 81}, {S::initialize_var, 49},
      {S::initialize_var, 44}, {S::initialize_var, 43}, {S::mouse_list_install},
      {S::mouse_list_register}},
     {{S::element_list_initialize}},
     {{S::element_list_update}, {S::lookup_var, 81}, {S::lookup_var, 43},
      {S::lookup_var, 49}, {S::lookup_var, 44}},
     {{S::mouse_list_unregister}, {S::element_list_kill}}},
    // Standard throughout.
    {turn_coordinator_file,
     {{S::element_list_install}, {S::mouse_list_install}, {S::mouse_list_register}},
     {{S::element_list_initialize}},
     {{S::element_list_update}},
     {{S::mouse_list_unregister}, {S::element_list_kill}}},
    // The signal is looked up, and the marker shown or hidden, before the
    // elements update.
    {glideslope_file,
     {{S::element_list_install}, {S::initialize_var, 44}, {S::mouse_list_install},
      {S::mouse_list_register}},
     {{S::element_list_initialize}},
     {{S::lookup_var, 44}, {S::element_list_update}},
     {{S::mouse_list_unregister}, {S::element_list_kill}}},
};

INSTANTIATE_TEST_SUITE_P(Flight, RoutineOrder, ::testing::ValuesIn(kRoutines),
                         [](const auto& info) { return test_name(info.param.file); });

}  // namespace
}  // namespace flight_test
