#include "app.h"

int main(int argc, char** argv) { mv::run(argc, argv); }
