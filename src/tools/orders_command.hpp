#pragma once
// mirel-orders: the pre-orders for shipping, read-only, and the copies for sale.
namespace tools {

// The command line [ROOT] [--paid | --unsent] [--csv] in any order, [ROOT] --stock
// [N | unlimited] (show or set the copies for sale), or --help. Prints the
// listing of ROOT/data/db/data.db (ROOT default /var/www/mirelnew) to standard
// output. Returns 0 on success, 1 when the database cannot be read (the reason
// on standard error), 2 for bad usage.
int runOrdersCommand(int argc, char** argv);

}  // namespace tools
