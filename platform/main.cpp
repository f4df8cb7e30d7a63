#include <cstdio>

int main(int, char**) {
    std::puts("ds-platform: not wired yet");
    return 0;
}
