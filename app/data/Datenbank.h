#pragma once
// The open company's database mode and the database names every table and
// query of the company binds to: "ZR45V2" and "ZR45V2U", or "MEMORY" in
// memory mode (Datenbankmodus 1).

#include <string>

extern int Datenbankmodus;
extern std::string Datenbank;
extern std::string DatenbankU;
