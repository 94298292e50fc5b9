#pragma once
// The version of the program and of the two libraries that travel with it. Read by the resource
// compiler, which puts it into each file's version resource, where the program reads its own.
#define LUMENFOLD_VERSION_MAJOR 1
#define LUMENFOLD_VERSION_MINOR 0
#define LUMENFOLD_VERSION_BUILD 1
#define LUMENFOLD_VERSION_REVISION 0
#define LUMENFOLD_VERSION_TEXT "1.0.1.0"
