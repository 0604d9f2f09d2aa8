// Runs the stand-in service until it is interrupted.

#include <csignal>
#include <fstream>
#include <iostream>

#include "mirelto/config.h"
#include "standin/server.h"

int main(int argc, char** argv) {
    using namespace mirelto;
    if (argc != 2) {
        std::cerr << "Usage: mirelto-standin <file>\n"
                     "Writes its certificate to the file, for clients to name in SSL_CERT_FILE,\n"
                     "and prints its HTTPS and WebSocket addresses.\n";
        return 2;
    }
    Config::enableFileLog(false);

    // Blocked before any thread starts, so that only sigwait takes them.
    sigset_t endings;
    sigemptyset(&endings);
    sigaddset(&endings, SIGINT);
    sigaddset(&endings, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);

    const auto certificate = standin::Certificate::generate();
    if (!(std::ofstream(argv[1]) << certificate.certificate << std::flush)) {
        std::cerr << "Cannot write " << argv[1] << "\n";
        return 1;
    }
    const standin::Server server(certificate);
    std::cout << server.getHttpAddress() << " " << server.getWebSocketAddress() << std::endl;

    int received = 0;
    return sigwait(&endings, &received);
}
