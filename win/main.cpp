// The quorva program.
#include "startup.h"

int main(int argc, char **argv) { startup_main(argc, argv); }
