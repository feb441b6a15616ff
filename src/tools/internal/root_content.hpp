#pragma once
// What a root holds for the pages to show, read the way the server reads it but
// without writing anything: the album catalogue, the shows of the tour file and
// the product on sale. The checks render the templates with it.
#include <optional>
#include <string>
#include <vector>

#include "albums/album.hpp"
#include "base/result.hpp"
#include "events/event.hpp"
#include "orders/records.hpp"

namespace tools {

struct RootContent {
  albums::AlbumList albums;          // as the album list shows them; faults are checkAlbums' part
  std::vector<events::Event> shows;  // every show in the tour file, over or not
  std::optional<orders::Product> product;  // the products row with id 2, when the database has it
};

RootContent readRootContent(const std::string& rootDir);

// The products row with id 2 from rootDir's database, opened read-only; nullopt
// when there is no database or no such row; the database's error when the file
// cannot be read as the shop's (no such table among them).
base::Result<std::optional<orders::Product>, std::string> readProductForSale(const std::string& rootDir);

}  // namespace tools
