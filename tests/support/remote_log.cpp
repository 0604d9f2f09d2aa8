/*
 * Stands in for the remote log client by recording its calls in memory. The handle that
 * `createInstance` gives out is the address of the one shared record, so what `sendLog` writes
 * through it is what `remoteLog` shows to a test.
 */
#include "support/remote_log.h"

#include <fmt/format.h>

#include "mirelto/remote_log.h"
#include "util/immortal.h"

using mirelto::test::RemoteLog;
using mirelto::test::remoteLog;

mirelto::util::Atomic<RemoteLog>& mirelto::test::remoteLog() {
    return util::immortal<util::Atomic<RemoteLog>>();
}

int createInstance(void** handle, const char* projectName, const char* projectVersion,
                   const char* logType, const char* logSource, const char* host, int port,
                   int secure) {
    *handle = &remoteLog();
    return remoteLog().with([&](RemoteLog& log) {
        // Recorded before the result is given, so refused attempts count too.
        log.created.push_back(fmt::format("{} {} {} {} {} {} {}", projectName, projectVersion,
                                          logType, logSource, host, port, secure));
        return log.createResult;
    });
}

void sendLog(void* handle, int level, const char* record) {
    static_cast<mirelto::util::Atomic<RemoteLog>*>(handle)->with(
        [&](RemoteLog& log) { log.records.emplace_back(level, record); });
}

void destroyInstance(void*) {
    remoteLog().with([](RemoteLog& log) { ++log.destroyed; });
}
