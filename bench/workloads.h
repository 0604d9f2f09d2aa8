#pragma once

namespace mirelto::bench {

/// Registers every workload with Google Benchmark. Each sets the counter "cost": microseconds for
/// one item, or bytes for those under "heap/". Those under "write/" measure their floor beside
/// them, and also set "floor", its cost, and "rate", the median of its cost over theirs, pair by
/// pair; "load" does the same with a smaller load, and sets "ratio", the median of its cost over
/// the smaller one's.
void registerWorkloads();

}  // namespace mirelto::bench
