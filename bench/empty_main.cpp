// An empty program, linked with one of the register's libraries each time: what loading that
// library alone costs a start-up (bench/CMakeLists.txt builds one per library).
int main() {
  return 0;
}
