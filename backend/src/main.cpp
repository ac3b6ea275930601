// pellora-disk: the desktop application.
#include "app/run.hpp"

int main() { pellora::app::run(); }
