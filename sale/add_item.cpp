// Adding an item: the code typed, the item shown, its record appended to the sale journal.
#include "console/border.h"
#include "core/errors.h"
#include "files/text_rules.h"
#include "inventory/convert.h"
#include "inventory/items.h"
#include "inventory/journal.h"
#include "sale/screens.h"

namespace qv {
namespace {

Next error_104(con::Console& con) {
  print_error(con, kError104);
  return Next::exit(status::sale_cannot_use_files);
}

// The description as shown: what of it the sale total reads as the price (column 55, when the
// price's first digit stands there) is shown with the price, not twice.
std::string shown_name(std::string_view nlu3, std::string_view name) {
  const std::size_t price_column = inv::piece_column(inv::kJournalPieces, 2) - 1;
  std::string shown(name);
  if (!shown.empty() && shown.back() == '\n') return shown;
  for (std::size_t i = price_column > nlu3.size() ? price_column - nlu3.size() : 0;
       i < shown.size(); ++i)
    shown[i] = ' ';
  return shown;
}

}  // namespace

Next cont(Register& r) {
  con::Console& con = r.con;
  auto fpa = inv::DosFile::open(inv::items_path(r.dir));
  std::unique_ptr<inv::JournalWriter> fpb;
  if (fpa) fpb = inv::JournalWriter::open(inv::journal_path(r.dir));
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
  // The record: the three pieces as read, and always a line end, so one item is one line.
  std::string record;
  record += txt::c_text(nlu3);
  record += txt::c_text(name);
  record += txt::c_text(price1);
  if (record.empty() || record.back() != '\n') record += '\n';

  // The price shown is the price the sale total will charge: converted from the same text of the
  // same record, whatever the item line's layout.
  const std::int64_t price2 = inv::to_cents(inv::charged_price_text(record));
  con.print("     ");
  con.print(txt::c_text(nlu3));
  con.print(" ");
  con.print(shown_name(txt::c_text(nlu3), txt::c_text(name)));
  con.print(" ");
  con.print(inv::format_cents(price2));

  r.total_shown = false;
  if (!fpb->append(record)) return error_104(con);
  fpb.reset();

  con.getch();
  return Next::to(ScreenId::sale_screen);
}

}  // namespace qv
