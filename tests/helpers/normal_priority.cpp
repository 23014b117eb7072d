// Linked into the test programs that run real processes, displays and waits
// with limits: they run at nice 0 whatever the suite was started at (as
// root; without the right they keep what they were given). Run under
// `nice -n 19` beside a busy neighbour, a client's start alone would outlast
// any limit fit for the behaviour. Everything they start inherits it.
#include "tests/helpers/priority.h"

namespace {

testhelp::NormalPriority whileTheProgramRuns;

} // namespace
