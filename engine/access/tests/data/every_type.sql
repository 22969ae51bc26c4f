DROP TABLE Typen;
CREATE TABLE Typen (
  Nr AUTOINC NOT NULL,
  Kennung CHAR(5),
  Name VARCHAR(20) DEFAULT 'O''Neil' NOT NULL,
  Zeichen WIDECHAR(4),
  Breit WIDESTRING(10),
  Klein SHORTINT,
  Menge SMALLINT MINVALUE 0 MAXVALUE 999,
  Zahl INTEGER,
  Gross LARGEINT,
  Bytewert BYTE,
  Wort WORD,
  Kardinal CARDINAL,
  Einfach SINGLE,
  Betrag FLOAT,
  Genau EXTENDED,
  Aktiv LOGICAL,
  Preis CURRENCY,
  Datum DATE,
  Zeit TIME,
  Stempel DATETIME,
  Zeitpunkt TIMESTAMP,
  Roh BYTES(4),
  Variabel VARBYTES(8),
  Daten BLOB BLOBBlockSize 102400 BLOBCompressionAlgorithm NONE BLOBCompressionMode 0,
  Bild GRAPHIC BLOBBlockSize 102400 BLOBCompressionAlgorithm NONE BLOBCompressionMode 0,
  Notiz MEMO BLOBBlockSize 102400 BLOBCompressionAlgorithm NONE BLOBCompressionMode 0,
  Formatiert FORMATTEDMEMO BLOBBlockSize 102400 BLOBCompressionAlgorithm NONE BLOBCompressionMode 0,
  Breitnotiz WIDEMEMO BLOBBlockSize 102400 BLOBCompressionAlgorithm NONE BLOBCompressionMode 0,
  Schluessel GUID, 
  PRIMARY KEY idxPrimaryKey (Nr), 
  UNIQUE INDEX ByName (Name NOCASE, Datum DESC), 
  INDEX ByZahl (Zahl)
);
INSERT INTO Typen values (1, 'AB', 'Müller''s', 'Zß', 'Grüße', -5, 12, -123456, 9876543210, 200, 60000, 4000000000, 0.5, 1234.25, -0.125, True, 19.99, '2023-01-05', ToDate('13:04:05','HH24:NN:SS'), '1999-12-31 23:59:58', '2024-02-29 00:00:01', MimeToBin('AQIDBA=='), MimeToBin('/wB/'), MimeToBin('AAEC/v8='), NULL, 'Zeile 1
Don''t', MimeToBin('e1xydGYxIGZldHR9'), NULL, '{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}');
INSERT INTO Typen values (2, NULL, 'Leer', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);

