// mirel-demo: the site with local stand-ins for the outside world, so that a
// person can walk the purchase road in a browser (scripts/run-demo starts it).
#include "demo/run_demo.hpp"

int main(int argc, char** argv) { return demo::runDemo(argc, argv); }
