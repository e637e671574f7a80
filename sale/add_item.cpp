// Adding an item: the code typed, the item shown, its record appended to the sale journal.
#include "console/border.h"
#include "core/text.h"
#include "inventory/convert.h"
#include "inventory/items.h"
#include "sale/screens.h"

namespace qv {
namespace {

Next error_104(con::Console& con) {
  con.print("\nERROR-ERROR-ERROR-ERROR-ERROR-ERROR-ERROR");
  con.print("\n\nPlease refer to error 104 in the documentation.");
  return Next::exit(status::sale_cannot_use_files);
}

// The price as shown: the item line's columns 55 to 63. The description piece ends with column
// 55, so a price whose first digit stands there is shown whole, that digit blanked at the end
// of the description.
std::int64_t shown_price(std::string& name, const std::string& price1) {
  constexpr std::size_t kFullName = 52;  // columns 4 to 55
  if (name.size() < kFullName || name.back() == '\n') return 0;
  const std::string columns_55_to_63 = name.back() + price1.substr(0, 8);
  name.back() = ' ';
  return inv::to_cents(c_text(columns_55_to_63));
}

}  // namespace

Next cont(Register& r) {
  con::Console& con = r.con;
  auto fpa = inv::DosFile::open(r.items_file(), inv::DosFile::Mode::read);
  std::unique_ptr<inv::DosFile> fpb;
  if (fpa) fpb = inv::DosFile::open(r.journal_file(), inv::DosFile::Mode::append);
  if (!fpa || !fpb) return error_104(con);

  con::border(con, 1, 4, 79, 7);
  con.print("     Enter Product Code: ");
  const std::string nlu = con.gets(9);
  const std::int32_t nlu2 = inv::to_code(nlu);
  con::border(con, 1, 7, 79, 10);

  std::optional<inv::Pieces<3>> item;
  if (inv::find_item(*fpa, nlu2)) item = inv::read_pieces(*fpa, inv::kAddItemPieces);
  fpa.reset();
  if (!item) {
    con.print("     Not Found...");
    con.getch();
    return Next::to(ScreenId::sale_screen);
  }

  const auto& [nlu3, name, price1] = item->text;
  std::string shown_name = name;
  const std::int64_t price2 = shown_price(shown_name, price1);
  con.print("     ");
  con.print(c_text(nlu3));
  con.print(" ");
  con.print(c_text(shown_name));
  con.print(" ");
  con.print(inv::format_cents(price2));

  // The record: the three pieces as read, and always a line end, so one item is one line.
  std::string record;
  record += c_text(nlu3);
  record += c_text(name);
  record += c_text(price1);
  if (record.empty() || record.back() != '\n') record += '\n';
  r.total_shown = false;
  if (!fpb->append(record)) return error_104(con);
  fpb.reset();

  con.getch();
  return Next::to(ScreenId::sale_screen);
}

}  // namespace qv
