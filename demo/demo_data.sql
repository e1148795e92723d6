-- Sample rows of a small practice: five Kassen, four services, a tariff
-- history partly still in schilling, and treatments billed and unbilled.
INSERT INTO Einstellungen VALUES ('Laufnummer', '4711'), ('Praxis', 'Dr. Muster');
INSERT INTO Kassen (KasseNr, Kuerzel, Name) VALUES
  (1, 'WGKK', 'Wiener Gebietskrankenkasse'),
  (2, 'NÖGKK', 'Niederösterreichische Gebietskrankenkasse'),
  (3, 'BVA', 'Versicherungsanstalt öffentlich Bediensteter'),
  (4, 'SVA', 'Sozialversicherung der gewerblichen Wirtschaft'),
  (5, 'KFA', 'Krankenfürsorgeanstalt');
INSERT INTO Leistungen VALUES (7, 'Ordination'), (8, 'Visite'), (84, 'Befundbericht'), (120, 'Gutachten');
INSERT INTO Tarife (KasseNr, LeistungNr, GiltAb, KassePreis, PrivatPreis, AufschlagPreis, MischLeistung, Währung) VALUES
  (1, 7, '2005-01-01', 150, 0, 27.52, 0, 'ATS'),
  (2, 7, '2005-01-01', 10.90, 0, 2, 0, 'EUR'),
  (3, 7, '2005-01-01', 160, 0, 13.76, 0, NULL),
  (4, 8, '2005-01-01', 30, 8, 0, 1, 'EUR'),
  (5, 8, '2005-01-01', 28, 7, 1.5, 1, 'EUR');
INSERT INTO Patienten (PatientNr, Name, KasseNr, FlagGelöscht) VALUES
  (1, 'Anna Huber', 1, 0), (2, 'Bernd Gruber', 2, 0), (3, 'Clara Bauer', 4, 0), (4, 'gelöscht', 3, 1);
INSERT INTO Wartezimmer VALUES (1, '2026-01-10 08:15', 0), (4, '2026-01-10 08:30', 1);
