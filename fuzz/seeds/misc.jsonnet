# hash comment
local x = 1.5e-3, y = importstr "f.txt", z = importbin "g.bin";
[x, y, z, null, true, false, { local o = self, p: o }]
