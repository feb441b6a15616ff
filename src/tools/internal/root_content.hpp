#pragma once
// What a root holds for the pages to show, read the way the server reads it but
// without writing anything: the album catalogue, the shows of the tour file and
// the product on sale. The checks render the templates with it.
#include <optional>
#include <string>
#include <vector>

#include "albums/album.hpp"
#include "orders/records.hpp"
#include "events/event.hpp"

namespace tools {

struct RootContent {
  albums::AlbumList albums;          // as the album list shows them; faults are checkAlbums' part
  std::vector<events::Event> shows;  // every show in the tour file, over or not
  std::optional<orders::Product> product;  // the products row with id 2, when the database has it
};

RootContent readRootContent(const std::string& rootDir);

// The products row with id 2 from rootDir's database, opened read-only; nullopt
// when there is no database, no such table or no such row.
std::optional<orders::Product> readProductForSale(const std::string& rootDir);

}  // namespace tools
