-- The CD on sale in the example site: the products row with id 2, which the shop
-- never creates itself. The table text is the one the server's migration writes,
-- so the server finds the table as its own on the next start.
CREATE TABLE IF NOT EXISTS "products" ("id" integer primary key autoincrement,"created_at" datetime,"updated_at" datetime,"deleted_at" datetime,"name" varchar(255),"image" varchar(255),"description" varchar(255),"price" integer);
INSERT OR IGNORE INTO "products" ("id","created_at","updated_at","deleted_at","name","image","description","price")
VALUES (2, '2035-01-01 00:00:00.000000000+00:00', '2035-01-01 00:00:00.000000000+00:00', NULL,
        'Sola Mira! — de cd', '',
        'Alle liedjes uit de voorstelling Sola Mira!, opgenomen in de studio met het voltallige orkest. Met een boekje vol teksten en foto''s.',
        1999);
