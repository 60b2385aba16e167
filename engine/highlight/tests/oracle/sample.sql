-- Counts of boxes by name.
CREATE TABLE IF NOT EXISTS boxes (
  id INTEGER PRIMARY KEY,
  name VARCHAR(40) NOT NULL,
  size REAL DEFAULT 1.5
);

INSERT INTO boxes (name, size) VALUES ('small', 1), ('large', 12.5);

SELECT b.name, COUNT(*) AS n, MAX(b.size)
FROM boxes AS b
LEFT JOIN items i ON i.box_id = b.id
WHERE b.size > 1 AND b.name LIKE 'l%'
GROUP BY b.name
ORDER BY n DESC; /* done */
