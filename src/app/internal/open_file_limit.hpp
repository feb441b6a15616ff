#pragma once
// Each idle connection holds a descriptor; the default soft limit (often 1024)
// would let a few hundred idle clients starve everyone else.
namespace app {

// Raises the soft limit on open files to the hard limit; a failure is logged
// and serving goes on with the limit there is.
void raiseOpenFileLimit();

}  // namespace app
