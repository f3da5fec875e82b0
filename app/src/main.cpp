#include <cstdio>

int main() {
    std::printf("Pathwright %s\n", PW_VERSION);
    return 0;
}
