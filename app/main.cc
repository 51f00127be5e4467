#include "app/driver.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  InstallSignalHandlers();
  Halt(RunProgram(argc, argv));
}
