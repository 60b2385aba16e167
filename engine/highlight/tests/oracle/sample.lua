-- A counter module.
local M = {}

local function clamp(x, lo, hi)
  if x < lo then return lo elseif x > hi then return hi end
  return x
end

function M.new(name)
  local self = { name = name, count = 0 }
  return setmetatable(self, { __index = M })
end

function M:add(n)
  self.count = clamp(self.count + n, 0, 100)
  return self
end

--[[ A long
comment ]]
local s = [[long
string]] .. "x\n" .. 'y'
print(#s, 0x10, 3.5)
return M
