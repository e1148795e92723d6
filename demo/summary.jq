# The summary of a JSON change report, in German, for the demo:
#   jq -r -f demo/summary.jq bericht.json
def kasse: if .kasseNr == 0 then "0 (alle Kassen)" else "\(.kasseNr) \(.kuerzel)" end;
def count(f): [f] | length;

(if .trialRun then "Probelauf vom \(.started) auf \(.computer): es wurde nichts gespeichert."
 else "Lauf vom \(.started) auf \(.computer)." end),
(if .error then "Ein Fehler hat den Lauf beendet: Laufzeitfehler \(.error.number): \(.error.description)" else empty end),
(.files[] |
  "",
  "\(.file) → \(.database): \(.outcomeText)",
  (if .period then "  Zeitraum: \(.period.from) bis \(.period.to)" else empty end),
  (.housekeeping[] | select(.rows > 0 and .statement != "UPDATE Kassen SET SELECTED=0")
   | "  Vorher aufgeräumt: \(.description): \(.rows)"),
  (if .surchargesConverted > 0 then "  Schilling-Aufschläge in Euro umgerechnet: \(.surchargesConverted)" else empty end),
  "  Tarife: \(count(.tarife[] | select(.change == "added"))) neu, \(count(.tarife[] | select(.change == "updated"))) geändert",
  (.tarife[] | "    Kasse \(kasse), Leistung \(.leistungNr), gilt ab \(.giltAb): Kassenpreis "
     + (if .old then "\(.old.kassepreis) → " else "" end) + "\(.new.kassepreis)"
     + (if .new.mischleistung == 1 then ", Privatpreis \(.new.privatpreis) (MISCH)" else "" end)),
  "  Behandlungen neu bewertet: \([.repricings[].treatments] | add // 0)",
  (.repricings[] | select(.treatments > 0)
   | "    Kasse \(kasse), Leistung \(.leistungNr): \(.treatments), Datum \(.from) bis \(.to)"
     + (if .leistungNr == 84 then " (Leistung 84 schon ab drei Monate vor dem Zeitraum)" else "" end)),
  (.repricings[] | select(.failedWith) | "    Kasse \(kasse), Leistung \(.leistungNr): fehlgeschlagen, Fehler \(.failedWith)"),
  (if (.warnings | length) == 0 then "  Warnungen: keine"
   else "  Warnungen:", (.warnings[] | "    " + (if .line then "Zeile \(.line): " else "" end) + .text) end)
)
