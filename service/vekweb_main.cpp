// vekweb: the web service of the operations command-support system.
#include <cstdio>

int main() {
  std::puts("vekweb");
  return 0;
}
