/*
 * Hands the whole program to CliTool::main, whose result is the exit code.
 */
#include "CliTool.h"

int main(int argc, char *argv[])
{
    return CliTool::main(argc, argv);
}
