// Stands in for the engine program in the build's bundle until the engine is
// built: a process named VelloranEngine that waits until it is told to end.
#include <unistd.h>

int main() {
    for (;;) ::pause();
}
