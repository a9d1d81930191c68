function(a, b=1)
  if a in {} then error "no" else assert b % 2 == 1; -a + ~b << 1 >> 2 & 3 ^ 4 | 5 && true || !false
