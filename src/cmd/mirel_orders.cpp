// mirel-orders: who ordered how many CDs and whether they paid, for shipping.
#include "tools/orders_command.hpp"

int main(int argc, char** argv) { return tools::runOrdersCommand(argc, argv); }
