#include <cstdio>

int main() {
  std::fputs("\r\n \r\n", stdout);
  return 0;
}
