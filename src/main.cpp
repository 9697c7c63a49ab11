/*
 * Passes the arguments to Principal::main, whose return value becomes the exit code.
 */
#include "Principal.h"

int main(int argc, char** argv) { return Principal::main(argc, argv); }
