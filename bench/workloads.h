#pragma once

namespace mirelto::bench {

/// Registers every workload with Google Benchmark. Each sets the counter "cost": microseconds for
/// one item, or bytes for those under "heap/".
void registerWorkloads();

}  // namespace mirelto::bench
