// The material's colour through the device's fixed-function pass (the device's immediate colour).
Shader "Flat" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
}
SubShader {
	Pass {
		Lighting Off
		Color [_Color]
	}
}
}
