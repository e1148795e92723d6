#include "app/work_names.h"

namespace tu {

Answer WorkNames::messageBox(const std::string& text, Icon icon, Buttons buttons, const std::string& title) {
  // The database's path is known, so the file's name is exactly what lies
  // between the question's fixed start and its end, whatever it contains.
  const std::string start = "Möchten Sie die Tarife ";
  const std::string end = " in die Datenbank " + dbPath_ + " einspielen)?";
  if (icon == Icon::question && buttons == Buttons::yesNo && !dbPath_.empty() &&
      text.size() > start.size() + end.size() && text.starts_with(start) && text.ends_with(end)) {
    const std::string file = text.substr(start.size(), text.size() - start.size() - end.size());
    inner_.showWork(dbPath_.substr(dbPath_.rfind('\\') + 1), file);
  }
  return inner_.messageBox(text, icon, buttons, title);
}

}  // namespace tu
