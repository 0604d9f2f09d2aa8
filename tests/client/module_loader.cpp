// Runs the module named by its first argument with the others, and unloads it.

#include <dlfcn.h>
#include <openssl/ssl.h>

int main(int, char** argv) {
    // So that OpenSSL's exit handler is in place before the library comes.
    OPENSSL_init_ssl(0, nullptr);
    void* module = dlopen(argv[1], RTLD_NOW);
    if (!module) return 1;
    const int result = reinterpret_cast<int (*)(char**)>(dlsym(module, "run"))(argv + 1);
    return dlclose(module) == 0 ? result : 1;
}
