// The list file: the tool's own written and read back byte for byte, every
// address form through a file, a vendor's columns, separators and synonyms,
// and the refusals, each naming its line as an editor counts it.
#include "commands/point_list_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using Points = std::vector<DataPoint>;

const Points kPoints = {
    {"Statuswort", 1, kHoldingArea, 0, ValueFormat::HexDecimal, 1, ""},
    {"Drehzahl", 1, kHoldingArea, 10, ValueFormat::Float32CDAB, 1, "1/min"},
    {"Spannung", 7, kInputArea, 100, ValueFormat::Signed16, 0.1, "V"},
    {"Freigabe; Pumpe \"A\"", 247, kCoilArea, 65535, ValueFormat::HexDecimal, 1, ""},
    {"Störung", 3, kDiscreteArea, 5, ValueFormat::HexDecimal, 1, ""},
    {"Zähler", 2, kHoldingArea, 65534, ValueFormat::Int32ABCD, 0.001, "m³"},
};

const char kText[] =
    "Name;Slave-ID;Bereich;Adresse;Format;Faktor;Einheit\n"
    "Statuswort;1;Holding;0;Hex / Dezimal;1;\n"
    "Drehzahl;1;Holding;10;32 Bit Gleitkomma (CDAB);1;1/min\n"
    "Spannung;7;Input;100;Vorzeichenbehaftet (16 Bit);0,1;V\n"
    "\"Freigabe; Pumpe \"\"A\"\"\";247;Coils;65535;;1;\n"
    "Störung;3;Discrete;5;;1;\n"
    "Zähler;2;Holding;65534;32 Bit ganzzahlig (ABCD);0,001;m³\n";

TEST(PointListText, TheToolsOwnFile) {
  EXPECT_EQ(PointListText(kPoints), kText);
}

TEST(ReadPointList, ASavedListOpenedAndSavedAgainIsByteIdentical) {
  Points read;
  ASSERT_EQ(ReadPointList(kText, 1, read), "");
  EXPECT_EQ(read, kPoints);
  EXPECT_EQ(PointListText(read), kText);
}

// The example of the documentation is a list the tool writes as it is.
TEST(ReadPointList, TheExampleListOfTheDocsIsOneTheToolWrites) {
  std::ifstream in(VARLONA_SOURCE_DIR "/docs/datenpunkte.csv", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Points read;
  ASSERT_EQ(ReadPointList(text, 1, read), "");
  EXPECT_EQ(read.size(), 7u);
  EXPECT_EQ(PointListText(read), text);
}

// Every form of an address, typed into a row, comes back from the file as
// the same point.
TEST(ReadPointList, EveryAddressFormRoundTrips) {
  for (const char* typed : {"17", "$11", "400018", "4x0018", "300018", "3x18", "000018", "0x0018",
                            "100018", "1x0018"}) {
    PointEntry entry;
    entry.name = "P";
    entry.address = typed;
    DataPoint point;
    ASSERT_EQ(CheckPoint(entry, point), "") << typed;
    EXPECT_EQ(point.address, 17) << typed;
    Points read;
    ASSERT_EQ(ReadPointList(PointListText({point}), 1, read), "") << typed;
    EXPECT_EQ(read, Points{point}) << typed;
  }
}

TEST(ReadPointList, VendorsLists) {
  struct Case {
    const char* what;
    std::string text;
    Points points;
  } cases[] = {
      {"German columns, PLC numbers in Register, tabs",
       "Bezeichnung\tRegister\tTyp\tEinheit\tFaktor\n"
       "Temperatur\t40001\tINT16\t°C\t0.1\n"
       "Druck\t30011\tFLOAT\tbar\t\n",
       {{"Temperatur", 5, kHoldingArea, 0, ValueFormat::Signed16, 0.1, "°C"},
        {"Druck", 5, kInputArea, 10, ValueFormat::Float32ABCD, 1, "bar"}}},
      {"English columns, commas, quoted decimal commas, a byte order mark, CRLF",
       "\xEF\xBB\xBFName,Address,Type,Unit,Scale\r\n"
       "Speed,10,UINT16,rpm,\"0,5\"\r\n"
       "Alarm,0x0003,BOOL,,\r\n",
       {{"Speed", 5, kHoldingArea, 10, ValueFormat::HexDecimal, 0.5, "rpm"},
        {"Alarm", 5, kCoilArea, 2, ValueFormat::HexDecimal, 1, ""}}},
      {"headers in any case, columns in any order, others passed over, blank lines",
       "\n  \nregister;BESCHREIBUNG;bezeichnung;slave\n"
       "400001;egal;Eins;9\n"
       ";;;\n"
       "400003;;Drei;\n",
       {{"Eins", 9, kHoldingArea, 0, ValueFormat::HexDecimal, 1, ""},
        {"Drei", 5, kHoldingArea, 2, ValueFormat::HexDecimal, 1, ""}}},
      {"a type that names the table",
       "Name;Adresse;Type\nA;4;Input Register\nB;5;Coil\n",
       {{"A", 5, kInputArea, 4, ValueFormat::HexDecimal, 1, ""},
        {"B", 5, kCoilArea, 5, ValueFormat::HexDecimal, 1, ""}}},
      {"the vendors' 32- and 64-bit types, texts and BCD",
       "Name;Adresse;Datentyp\nZ;0;UDINT\nE;2;ULINT\nS;6;LINT\nD;10;LREAL\nN;14;STRING\nB;22;BCD\n",
       {{"Z", 5, kHoldingArea, 0, ValueFormat::UInt32ABCD, 1, ""},
        {"E", 5, kHoldingArea, 2, ValueFormat::UInt64ABCDEFGH, 1, ""},
        {"S", 5, kHoldingArea, 6, ValueFormat::Int64ABCDEFGH, 1, ""},
        {"D", 5, kHoldingArea, 10, ValueFormat::Float64ABCDEFGH, 1, ""},
        {"N", 5, kHoldingArea, 14, ValueFormat::Text, 1, ""},
        {"B", 5, kHoldingArea, 22, ValueFormat::Bcd, 1, ""}}},
      {"the header alone", "Name;Adresse\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Points read;
    EXPECT_EQ(ReadPointList(c.text, 5, read), "");
    EXPECT_EQ(read, c.points);
  }
}

TEST(ReadPointList, ABadRowRefusesTheWholeFile) {
  struct Case {
    std::string text;
    std::string note;
  } cases[] = {
      {"Name;Adresse\nA;1\nB;2\nC;3\nD;4\nE;5\nF;70000\n",
       "Zeile 7: Adresse 70000 liegt außerhalb 0\u201365535"},
      // Lines as an editor counts them: blank ones too.
      {"\nName;Adresse\n\nA;1\nB;x\n", "Zeile 5: Adresse \u201Ex\u201C ist keine Adresse"},
      {"Name;Register\nA;40000\n",
       "Zeile 2: Register 40000: SPS-Nummern zählen ab 1 (40001\u201349999)"},
      {"Name;Adresse\n;1\n", "Zeile 2: Name fehlt"},
      {"Name;Slave-ID;Adresse\nA;0;1\n", "Zeile 2: Slave-ID 0 liegt außerhalb 1\u2013247"},
      {"Name;Slave-ID;Adresse\nA;eins;1\n", "Zeile 2: Slave-ID \u201Eeins\u201C ist keine Zahl"},
      {"Name;Bereich;Adresse\nA;Holding;300001\n",
       "Zeile 2: Adresse 300001 liegt im Bereich Input, nicht Holding"},
      {"Name;Bereich;Adresse\nA;Merker;1\n",
       "Zeile 2: Bereich \u201EMerker\u201C ist unbekannt (Holding, Input, Coils oder Discrete)"},
      {"Name;Adresse;Format\nA;1;INT128\n", "Zeile 2: Format \u201EINT128\u201C ist unbekannt"},
      {"Name;Bereich;Adresse;Format\nA;Coils;1;INT16\n", "Zeile 2: Coils haben kein Format"},
      {"Name;Adresse;Faktor\nA;1;0\n", "Zeile 2: Faktor 0 macht jeden Wert zu 0"},
      {"Name;Adresse;Einheit\nA;1;Kilowattstunden\n",
       "Zeile 2: Einheit \u201EKilowattstunden\u201C hat mehr als 12 Zeichen"},
      {"Name;Adresse\n\"A;1\n", "Zeile 2: ein Anführungszeichen wird nicht geschlossen"},
      {"Name;Adresse\n\"A\"x;1\n", "Zeile 2: ein Anführungszeichen wird nicht geschlossen"},
      // A comma-separated list whose decimal comma was not quoted.
      {"Name,Adresse,Faktor\nA,1,0,5\n", "Zeile 2: 4 Felder, die Kopfzeile hat 3"},
      {"Name;Adresse\nGr\xFC\xDF"
       "e;1\n",
       "Zeile 2: kein UTF-8 (in der Tabellenkalkulation als \u201ECSV UTF-8\u201C speichern)"},
      // The header.
      {"Adresse;Format\n1;\n",
       "Zeile 1: keine Spalte \u201EName\u201C (oder \u201EBezeichnung\u201C)"},
      {"Name;Format\nA;\n",
       "Zeile 1: keine Spalte \u201EAdresse\u201C (oder \u201ERegister\u201C, "
       "\u201EAddress\u201C)"},
      {"Name;Bezeichnung;Adresse\n",
       "Zeile 1: die Spalten \u201EName\u201C und \u201EBezeichnung\u201C nennen dasselbe"},
      {"Name;Adresse;Register\n",
       "Zeile 1: die Spalten \u201EAdresse\u201C und \u201ERegister\u201C nennen dasselbe"},
      {"", "Die Datei ist leer"},
      {"\n \n", "Die Datei ist leer"},
  };
  for (const Case& c : cases) {
    Points read = kPoints;
    EXPECT_EQ(ReadPointList(c.text, 1, read), c.note) << c.text;
    EXPECT_EQ(read, kPoints) << "a refused file changed the list: " << c.text;
  }
}

}  // namespace
