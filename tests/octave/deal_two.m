function deal_two(fn)
  % Calls fn asking for two outputs.
  [a, b] = fn();
end
