function s = plural(n)
% The plural ending of a count: '' for 1, 's' otherwise.
  s = '';
  if n ~= 1
    s = 's';
  end
end
