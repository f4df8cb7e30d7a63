#include <cstdio>

int main(int, char**) {
    std::puts("ds: entry run not wired yet");
    return 0;
}
