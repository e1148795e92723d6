-- The tables and columns of a practice database that the import uses, with
-- the declared types of the storage rules (CURRENCY, DATE, BOOLEAN, SMALLINT,
-- VARCHAR). The practice program owns the real schema; this one serves the
-- tests, the demo and the benchmark.

CREATE TABLE Einstellungen (
  Einstellung VARCHAR(50),
  Wert        VARCHAR(255)
);

CREATE TABLE Kassen (
  KasseNr  SMALLINT PRIMARY KEY,
  Kuerzel  VARCHAR(20),
  Name     VARCHAR(100),
  Selected BOOLEAN NOT NULL DEFAULT 0
);

CREATE TABLE Leistungen (
  LeistungNr  SMALLINT PRIMARY KEY,
  Bezeichnung VARCHAR(100)
);

CREATE TABLE Tarife (
  KasseNr        SMALLINT NOT NULL,
  LeistungNr     SMALLINT NOT NULL,
  GiltAb         DATE,
  KassePreis     CURRENCY,
  PrivatPreis    CURRENCY,
  AufschlagPreis CURRENCY,
  MischLeistung  SMALLINT,
  Währung        VARCHAR(3)
);

CREATE TABLE Patienten (
  PatientNr    INTEGER PRIMARY KEY,
  Name         VARCHAR(100),
  KasseNr      SMALLINT,
  FlagGelöscht BOOLEAN NOT NULL DEFAULT 0
);

CREATE TABLE Wartezimmer (
  PatientNr INTEGER,
  Ankunft   DATETIME,
  Gelöscht  BOOLEAN NOT NULL DEFAULT 0
);

CREATE TABLE Behandlungen (
  BehandlungNr     INTEGER PRIMARY KEY,
  PatientNr        INTEGER,
  KasseNr          SMALLINT,
  LeistungNr       SMALLINT,
  LeistungsArt     SMALLINT NOT NULL DEFAULT 0,
  Datum            DATE,
  GesamtPreis      CURRENCY,
  KassenPreis      CURRENCY,
  PrivatAufschlag  CURRENCY NOT NULL DEFAULT 0,
  DoppelterTarif   BOOLEAN NOT NULL DEFAULT 0,
  AbzurechnenKasse BOOLEAN NOT NULL DEFAULT 1,
  AbgerechnetKasse BOOLEAN NOT NULL DEFAULT 0,
  FlagGelöscht     BOOLEAN NOT NULL DEFAULT 0,
  Währung          VARCHAR(3)
);
