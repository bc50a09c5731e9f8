function text = sizeText(value)
% The size of VALUE as the user reads it: '18 x 4', '1 x 1 x 2'.
  text = strjoin(arrayfun(@num2str, size(value), 'UniformOutput', false), ' x ');
end
