/*
 * Hands the command line to run() and exits with its result.
 */
#include "app/shell/ProcessEntry.h"

int main(int argc, char** argv)
{
    return kivano::ProcessEntry::run(argc, argv);
}
