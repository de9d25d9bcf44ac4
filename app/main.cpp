#include "app/startup.h"

int main(int argc, char** argv) { return quarn_main(argc, argv); }
