#include "main/main.h"

int main(int argc, char** argv) { return pathwright::app::Main::main(argc, argv); }
