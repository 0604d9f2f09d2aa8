#pragma once

/// Marks what the shared object exports.
#define MIRELTO_API __attribute__((visibility("default")))

/// Marks a member of an exported class that only the library itself can use.
#define MIRELTO_LOCAL __attribute__((visibility("hidden")))
